#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace halvorine::platform {
namespace {

// How the C runtime splits a command line after the program name (the documented rules: 2n
// backslashes and a quote give n backslashes and toggle quoting; 2n+1 give n and a literal quote;
// other backslashes are literal).
std::vector<std::u16string> split_arguments(const std::u16string& line) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      const char16_t c = line[i];
      if (c == u'\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == u'\\') ++n, ++i;
        if (i < line.size() && line[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) {
            arg += u'"';
            continue;
          }
          --i;  // the quote is handled by the next turn
          continue;
        }
        arg.append(n, u'\\');
        --i;
        continue;
      }
      if (c == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';
          ++i;
          continue;
        }
        quoted = !quoted;
        continue;
      }
      if (!quoted && (c == u' ' || c == u'\t')) break;
      arg += c;
    }
    args.push_back(arg);
  }
  return args;
}

TEST(WindowsCommandLine, EveryArgumentArrivesUnchanged) {
  const std::vector<std::u16string> args = {
      u"-Command",
      u"",
      u"two words",
      u"say \"hi\"",
      u"C:\\Program Files\\POS\\",
      u"trailing\\\\",
      u"back\\\\\"quote",
      u"\\\\server\\share",
      u"$ErrorActionPreference = 'SilentlyContinue'\n$d = @(Get-PnpDevice | Where-Object { $_.InstanceId "
      u"-match 'VID_0519' })",
      u"tab\there",
  };
  const auto line = windows_command_line(u"C:\\Windows\\System32\\sc.exe", args);
  auto parsed = split_arguments(line);
  ASSERT_FALSE(parsed.empty());
  EXPECT_EQ(parsed.front(), u"C:\\Windows\\System32\\sc.exe");
  parsed.erase(parsed.begin());
  EXPECT_EQ(parsed, args);
  EXPECT_EQ(quote_windows_argument(u"plain"), u"plain") << "simple arguments stay bare";
  EXPECT_EQ(quote_windows_argument(u"a\\b"), u"a\\b");
}

}  // namespace
}  // namespace halvorine::platform
