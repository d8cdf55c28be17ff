#pragma once
// A type-keyed registry of shared services. Plug-ins register themselves when
// they are initialised; hooks look them up by type. The lock is held for one
// registration or lookup only, never while a service runs.

#include <memory>
#include <mutex>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace shell {

class ServiceRegistry {
 public:
  // Registers a service; returns false (and keeps the first) if one of this
  // type is already registered.
  template <class T>
  bool manage(std::shared_ptr<T> service) {
    std::lock_guard lock(mutex_);
    return services_.try_emplace(std::type_index(typeid(T)), std::move(service)).second;
  }

  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Looks a service up that must be there: a missing registration is a
  // programming error and ends the process.
  template <class T>
  std::shared_ptr<T> get() const {
    if (auto service = try_get<T>()) return service;
    missing_service(typeid(T).name());
  }

 private:
  [[noreturn]] static void missing_service(std::string_view type_name);

  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

}  // namespace shell
