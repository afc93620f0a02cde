#include "platform/command_line.h"

namespace halvorine::platform {

std::u16string quote_windows_argument(const std::u16string& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos) return arg;
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each one is doubled and the quote escaped.
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');  // so the closing quote stays a quote
  out += u'"';
  return out;
}

std::u16string windows_command_line(const std::u16string& program, const std::vector<std::u16string>& args) {
  std::u16string line = quote_windows_argument(program);
  for (const auto& a : args) line += u" " + quote_windows_argument(a);
  return line;
}

}  // namespace halvorine::platform
