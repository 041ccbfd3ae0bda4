// The About box's texts: version, maker, and the machine it runs on.
#pragma once

#include <string>

namespace mireth {

// GBK texts; "未知" (unknown) when the system does not say.
std::string GetComputerNameText();
std::string GetUserNameText();
// "Linux 6.1.0-18-amd64 (x86_64)"; empty when the system does not say.
std::string GetOsVersionText();
// The same from the system's answers.
std::string FormatOsVersion(const std::string& system, const std::string& release,
                            const std::string& machine);

struct AboutTexts {
  std::string caption, ok, version, web, maker, computer, user, os;
};
AboutTexts MakeAboutTexts(const std::string& version_text, const std::string& computer,
                          const std::string& user, const std::string& os);

}  // namespace mireth
