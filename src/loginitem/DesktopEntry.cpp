#include "loginitem/DesktopEntry.h"

namespace duskwarden::desktopentry {
namespace {

// Characters that force quoting; outside quotes they make a line invalid.
constexpr std::string_view kReserved = "\"'\\><~|&;$*?#()`";

bool needsQuoting(std::string_view argument) {
  if (argument.empty()) return true;
  for (char c : argument) {
    if (c == ' ' || c == '\t' || c == '\n' || kReserved.find(c) != std::string_view::npos) return true;
  }
  return false;
}

bool escapedInsideQuotes(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

}  // namespace

std::string quoteExecArgument(std::string_view argument) {
  const bool quote = needsQuoting(argument);
  std::string out;
  out.reserve(argument.size() + 8);
  if (quote) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
    } else {
      if (quote && escapedInsideQuotes(c)) out += '\\';
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

std::string execLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += quoteExecArgument(argument);
  }
  return line;
}

std::optional<std::vector<std::string>> splitExecLine(std::string_view exec) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool inQuotes = false;
  // A field code such as %f stands for arguments we do not supply; an argument
  // that is nothing but a field code therefore disappears.
  bool onlyFieldCodes = true;

  auto finish = [&] {
    if (inArgument && !(onlyFieldCodes && current.empty())) arguments.push_back(current);
    current.clear();
    inArgument = false;
    onlyFieldCodes = true;
  };

  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == '%') {
      if (i + 1 >= exec.size()) return std::nullopt;
      inArgument = true;
      if (exec[++i] == '%') {
        current += '%';
        onlyFieldCodes = false;
      }
      continue;
    }
    if (inQuotes) {
      if (c == '"') {
        inQuotes = false;
      } else if (c == '\\') {
        if (i + 1 >= exec.size() || !escapedInsideQuotes(exec[i + 1])) return std::nullopt;
        current += exec[++i];
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      finish();
    } else if (c == '"') {
      inQuotes = true;
      inArgument = true;
      onlyFieldCodes = false;
    } else if (kReserved.find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      current += c;
      inArgument = true;
      onlyFieldCodes = false;
    }
  }
  if (inQuotes) return std::nullopt;
  finish();
  return arguments;
}

namespace {

bool isLocaleCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '@';
}

// "Key[locale] = value" whose key GLib accepts: a key of printable ASCII
// without '=', '[' or ']' and not starting or ending in a space, then the
// locale, then blanks before '='. Lines opening with a blank are left alone.
bool isSurelyValidTranslation(std::string_view line) {
  const std::size_t open = line.find('[');
  if (open == 0 || open == std::string_view::npos || line[0] == ' ' || line[open - 1] == ' ') return false;
  for (std::size_t i = 0; i < open; ++i)
    if (line[i] < 0x20 || line[i] > 0x7e || line[i] == '=' || line[i] == ']') return false;
  std::size_t i = open + 1;
  while (i < line.size() && isLocaleCharacter(line[i])) ++i;
  if (i >= line.size() || line[i] != ']') return false;
  for (++i; i < line.size() && (line[i] == ' ' || line[i] == '\t'); ++i) {
  }
  return i < line.size() && line[i] == '=';
}

}  // namespace

std::string withoutTranslatedKeys(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  bool inGroup = false;  // a key before the first group is an error GKeyFile must see
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    const std::size_t first = line.find_first_not_of(" \t\r\v\f");
    if (first != std::string_view::npos && line[first] == '[') inGroup = true;
    if (inGroup && isSurelyValidTranslation(line)) continue;
    kept += line;
  }
  return kept;
}

}  // namespace duskwarden::desktopentry
