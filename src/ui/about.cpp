/*
 * Builds the About box's texts: host, user and OS names come from gethostname, getpwuid_r and
 * uname, each converted from UTF-8 to GBK, and MakeAboutTexts joins numbered interface texts with
 * those values, each value placed directly after its label.
 */
#include "ui/about.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "base/gbk.h"
#include "ui/uitext.h"

namespace mireth {

std::string GetComputerNameText() {
  char buf[256] = {};
  // Only 255 of the 256 zeroed bytes are offered, so the name stays terminated even when cut; a
  // failure or an empty name gives numbered text 56 instead.
  if (gethostname(buf, 255) != 0 || buf[0] == '\0') return GetUiText(56);
  return gbk::FromUtf8Lossy(buf);
}

std::string GetUserNameText() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) != 0 || !found || !found->pw_name ||
      found->pw_name[0] == '\0')
    return GetUiText(56);
  // The name is cut to 255 bytes before conversion.
  return gbk::FromUtf8Lossy(std::string(found->pw_name).substr(0, 255));
}

std::string FormatOsVersion(const std::string& system, const std::string& release,
                            const std::string& machine) {
  std::string s = system + " " + release;
  if (!machine.empty()) s += " (" + machine + ")";
  return gbk::FromUtf8Lossy(s);
}

std::string GetOsVersionText() {
  struct utsname u;
  // A failing uname gives an empty text rather than the fallback.
  if (uname(&u) != 0) return {};
  return FormatOsVersion(u.sysname, u.release, u.machine);
}

AboutTexts MakeAboutTexts(const std::string& version_text, const std::string& computer,
                          const std::string& user, const std::string& os) {
  AboutTexts t;
  t.caption = GetUiText(59);
  t.ok = GetUiText(58);
  t.version = GetUiText(53) + version_text;
  t.web = GetUiText(111);
  t.maker = GetUiText(57);
  t.computer = GetUiText(54) + computer;
  t.user = GetUiText(55) + user;
  t.os = os;
  return t;
}

}  // namespace mireth
