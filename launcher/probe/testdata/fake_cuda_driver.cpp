// A stand-in for the NVIDIA driver library, built for the probe's tests. Its behaviour comes from
// environment variables read at every call, so one build serves every case:
//   FAKE_CUDA_CAPABILITY  "major.minor" reported for attributes 75 and 76 (default "0.0")
//   FAKE_CUDA_FAIL        "cuInit" or "cuDeviceGet": that call returns an error
// FAKE_CUDA_WITHOUT_ATTRIBUTES builds a library that lacks cuDeviceGetAttribute.
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSuccess = 0;
constexpr int kErrorInvalidValue = 1;
constexpr int kErrorNotInitialized = 3;

bool FailsAt(const char* call) {
  const char* fail = std::getenv("FAKE_CUDA_FAIL");
  return fail != nullptr && std::strcmp(fail, call) == 0;
}

}  // namespace

extern "C" {

int cuInit(unsigned int flags) {
  if (flags != 0) return kErrorInvalidValue;
  return FailsAt("cuInit") ? kErrorNotInitialized : kSuccess;
}

int cuDeviceGet(int* device, int ordinal) {
  if (FailsAt("cuDeviceGet") || ordinal != 0) return kErrorInvalidValue;
  *device = 0;
  return kSuccess;
}

#ifndef FAKE_CUDA_WITHOUT_ATTRIBUTES
int cuDeviceGetAttribute(int* value, int attribute, int device) {
  const char* capability = std::getenv("FAKE_CUDA_CAPABILITY");
  int major = 0;
  int minor = 0;
  if (device != 0) return kErrorInvalidValue;
  if (capability != nullptr) {
    const char* dot = std::strchr(capability, '.');
    major = std::atoi(capability);
    minor = dot != nullptr ? std::atoi(dot + 1) : 0;
  }
  if (attribute == 75) {
    *value = major;
  } else if (attribute == 76) {
    *value = minor;
  } else {
    return kErrorInvalidValue;
  }
  return kSuccess;
}
#endif

}  // extern "C"
