// The embedded page scripts and bridge_script()'s filling-in. The scripts'
// behaviour is tested with Node (*.test.js here).

#include "shell/scripts/page_scripts.h"

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using shell::scripts::Transport;

// Relative to this folder, the tests' working directory (also under Wine).
std::string read_source(const std::string& name) {
  // Binary mode stops Windows from turning CRLF into LF, which would spoil a byte-for-byte
  // comparison. A file that cannot be opened gives an empty string and no error.
  std::ifstream file("../../shell/scripts/" + name, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The search moves on by one character after a hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(PageScripts, EmbeddedScriptsAreTheFilesByteForByte) {
  const std::string bridge = read_source("bridge.js");
  const std::string interceptor = read_source("link_interceptor.js");
  const std::string drag = read_source("drag_region.js");
  // An unreadable file comes back empty, so this tells a wrong working directory from a script
  // that really differs. One check serves for all the files, as they are read from the same
  // folder.
  ASSERT_FALSE(bridge.empty()) << "run from tests/scripts";
  EXPECT_EQ(shell::scripts::bridge_script_template(), bridge);
  EXPECT_EQ(shell::scripts::link_interceptor_script(), interceptor);
  EXPECT_EQ(shell::scripts::drag_region_script(), drag);
  // Carried in the shell's own pages, never an HTML end tag inside.
  EXPECT_EQ(shell::scripts::countdown_script(), read_source("countdown.js"));
  EXPECT_EQ(shell::scripts::countdown_script().find("</"), std::string_view::npos);
}

TEST(PageScripts, BridgeScriptFillsKeyAndTransportIntoStringLiterals) {
  // Has digits and letters in both cases, so upper-case hex must be accepted and copied unchanged.
  const std::string key = "0123456789abcdef0123456789ABCDEF";
  struct Case {
    Transport transport;
    std::string_view name;
  };
  for (const Case c : {Case{Transport::kWebkit, "webkit"}, Case{Transport::kWebview2, "webview2"}}) {
    auto script = shell::scripts::bridge_script(key, c.transport);
    ASSERT_TRUE(script.ok()) << script.error().message;
    const std::string& text = script.value();
    // Searching for the whole statement shows that the value sits between the quotes of its
    // literal, and a count of one that it was filled in just once.
    EXPECT_EQ(occurrences(text, "const runKey = '" + key + "';"), 1U) << c.name;
    EXPECT_EQ(occurrences(text, "const transportName = '" + std::string(c.name) + "';"), 1U)
        << c.name;
    EXPECT_EQ(occurrences(text, "@VELMOR_"), 0U) << c.name;
    // The length must be the template's, less both placeholders, plus both values: 32 for the key
    // and 6 for "webkit" or 8 for "webview2". Text lost or added elsewhere would change the sum.
    EXPECT_EQ(text.size(), shell::scripts::bridge_script_template().size() + key.size() +
                               c.name.size() - shell::scripts::kRunKeyPlaceholder.size() -
                               shell::scripts::kTransportPlaceholder.size());
  }
}

TEST(PageScripts, BridgeScriptRefusesKeysThatAreNot32HexDigits) {
  // The first three have 0, 31 and 33 characters. The others have exactly 32, so a length check
  // alone would let them through: they hold a letter past f, quotes, a backslash, a line break or
  // a NUL. The last one is given its length because the constructor would otherwise stop at the
  // NUL.
  const std::string bad_keys[] = {
      "",
      "0123456789abcdef0123456789abcde",
      "0123456789abcdef0123456789abcdef0",
      "0123456789abcdef0123456789abcdeg",
      "0123456789abcdef0123456789abcd'+",
      "0123456789abcdef0123456789abcd\\'",
      "0123456789abcdef0123456789abcd\n;",
      "'; alert(1); '0123456789abcdef01",
      std::string("0123456789abcdef0123456789abcde\0", 32),
  };
  for (const std::string& key : bad_keys) {
    EXPECT_FALSE(shell::scripts::bridge_script(key, Transport::kWebkit).ok()) << key;
  }
}

}  // namespace
