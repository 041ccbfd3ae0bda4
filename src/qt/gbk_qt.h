// GBK byte strings at the Qt boundary. Decoding goes through a table built
// once from the project's converter, so drawing and measuring never open a
// converter per call and always split the bytes the way the core does (a
// byte >= 0x80 leads a two-byte character; a lead byte at the end stands
// alone).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace mireth::qt {

// The UTF-16 unit that one GBK character stands for ('?' when invalid).
// code: a byte below 0x80, or lead << 8 | trail; a lone lead byte is lead << 8.
char16_t GbkCharToUtf16(unsigned code);

QString GbkToQString(std::string_view gbk);
std::string QStringToGbk(const QString& text);

}  // namespace mireth::qt
