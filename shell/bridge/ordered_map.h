#pragma once
// A map that keeps its entries in insertion order. The permission catalogue is
// shown and resolved group by group in the order the application inserted the
// groups, which std::map (sorted) cannot keep. Lookups are linear: the maps
// here hold tens of entries, and their order matters more than their speed.

#include <cstddef>
#include <utility>
#include <vector>

namespace shell::bridge {

template <class Key, class Value>
class InsertionOrderedMap {
 public:
  using value_type = std::pair<Key, Value>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // Appends an entry. An existing key keeps its value and place: returns false.
  bool insert(Key key, Value value) {
    if (find(key) != nullptr) {
      return false;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
  }

  template <class K>
  const Value* find(const K& key) const {
    for (const auto& entry : entries_) {
      if (entry.first == key) {
        return &entry.second;
      }
    }
    return nullptr;
  }

  template <class K>
  Value* find(const K& key) {
    for (auto& entry : entries_) {
      if (entry.first == key) {
        return &entry.second;
      }
    }
    return nullptr;
  }

  template <class K>
  bool contains(const K& key) const {
    return find(key) != nullptr;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  std::vector<value_type> entries_;
};

}  // namespace shell::bridge
