#include "capture_format.h"

namespace capextcap {

// Waits for the shared adapter header format.
std::unique_ptr<CaptureFormat> MakeRadioFormat() { return nullptr; }

}  // namespace capextcap
