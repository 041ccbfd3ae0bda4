#include "dict/scan_buffers.h"

namespace mireth {

ScanBuffers::ScanBuffers() = default;
ScanBuffers::~ScanBuffers() = default;

}  // namespace mireth
