#include "share/src/checks.h"

#include "base/src/unicode.h"

namespace palvoro::share {
namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool has_space_or_control(std::string_view s) {
  for (char32_t c : unicode::code_points(s)) {
    if (unicode::is_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

}  // namespace

Result<std::string> normalize_server(std::string_view address) {
  std::string_view text = unicode::trim(address);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return fail("enter the share server’s address");
  std::string scheme = "https";
  std::string_view rest = text;
  if (auto sep = text.find("://"); sep != std::string_view::npos) {
    scheme = ascii_lower(text.substr(0, sep));
    rest = text.substr(sep + 3);
  }
  if (scheme != "https" && scheme != "http") return fail("the address should start with https://");
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const char* bad = "that doesn’t look like a web address";
  if (authority.empty() || authority.find('@') != std::string_view::npos || has_space_or_control(authority)) return fail(bad);
  std::string_view host = authority;
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    bool digits = !port.empty();
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    if (digits) host = authority.substr(0, colon);
  }
  const std::string lower_host = ascii_lower(host);
  bool host_ok = !lower_host.empty();
  for (char c : lower_host) host_ok = host_ok && (ascii_alnum(c) || c == '-' || c == '.');
  if (lower_host == "[::1]") host_ok = true;
  if (!host_ok) return fail(bad);
  const bool local = lower_host == "localhost" || lower_host == "127.0.0.1" || lower_host == "[::1]";
  if (scheme == "http" && !local) return fail("use https:// so the key is sent encrypted");
  return scheme + "://" + ascii_lower(authority);
}

bool looks_like_share_key(std::string_view key) {
  auto piece_ok = [](std::string_view p, std::size_t n) {
    if (p.size() != n) return false;
    for (char c : p)
      if (!ascii_alnum(c)) return false;
    return true;
  };
  if (key.substr(0, 4) != "pvr_") return false;
  const std::string_view rest = key.substr(4);
  const auto us = rest.find('_');
  if (us == std::string_view::npos) return false;
  return piece_ok(rest.substr(0, us), 8) && piece_ok(rest.substr(us + 1), 32);
}

Result<std::string> check_share_id(std::string_view id) {
  bool ok = !id.empty();
  for (char c : id) ok = ok && (ascii_alnum(c) || c == '_');
  if (!ok) return fail("“" + std::string(id) + "” isn’t a share id");
  return std::string(id);
}

Result<std::optional<Cta>> check_cta(std::string_view label_text, std::string_view url_text) {
  std::string label;
  for (auto w : unicode::split_white_space(label_text)) {
    if (!label.empty()) label += ' ';
    label += w;
  }
  const std::string_view url = unicode::trim(url_text);
  if (label.empty()) {
    if (url.empty()) return std::optional<Cta>();
    return fail("give the button a label, like “Book a demo”");
  }
  if (url.empty()) return fail("add the web address the button opens");
  if (unicode::count_scalars(label) > 40) return fail("keep the button label to 40 characters");
  std::string address;
  const std::string lower = ascii_lower(url);
  if (lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0) {
    address = std::string(url);
  } else if (url.find(':') == std::string_view::npos && url.find('.') != std::string_view::npos) {
    address = "https://" + std::string(url);
  } else {
    return fail("the button’s address should start with https://");
  }
  for (char32_t c : unicode::code_points(address)) {
    if (unicode::is_white_space(c)) return fail("the button’s address doesn’t look like a web address");
  }
  if (address.size() > 2048) return fail("the button’s address doesn’t look like a web address");
  return std::optional<Cta>(Cta{label, address});
}

}  // namespace palvoro::share
