#include "launcher/probe/cuda_capability.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>
#include <limits>
#include <string>

#include "launcher/probe/cuda_driver_calls.h"
#include "launcher/probe/gpu_detect.h"

namespace quellix {
namespace {

// Sets or clears the fake driver's switches for one test and restores them afterwards.
class FakeCudaEnvironment {
 public:
  // Both switches are set in every case, with null clearing one, so a failure switch from one case
  // cannot leak into the next.
  FakeCudaEnvironment(const char* capability, const char* fail) {
    Set("FAKE_CUDA_CAPABILITY", capability);
    Set("FAKE_CUDA_FAIL", fail);
  }
  ~FakeCudaEnvironment() {
    Set("FAKE_CUDA_CAPABILITY", nullptr);
    Set("FAKE_CUDA_FAIL", nullptr);
  }

 private:
  // On POSIX a null value unsets the variable; setenv's third argument 1 overwrites an existing
  // value.
  static void Set(const char* name, const char* value) {
#ifdef _WIN32
    // An empty value removes the variable; the fake library reads the same C runtime's table.
    _putenv_s(name, value == nullptr ? "" : value);
#else
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
#endif
  }
};

// RTLD_NOLOAD returns a handle only if the library is already loaded, without loading it; the
// dlclose drops the reference that check took.
bool IsLoaded(const char* library) {
#ifdef _WIN32
  // Loaded modules are found by their file name.
  const std::string name = std::filesystem::path(library).filename().string();
  return GetModuleHandleA(name.c_str()) != nullptr;
#else
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
#endif
}

// 8.6 gives 8 * 10 + 6 = 86, and 12.0 gives 120. A cuInit or cuDeviceGet failure stops the read at
// 0. A negative capability makes the widened result negative, which maps to 0.
TEST(CudaCapability, ReadsTheDriversComputeCapability) {
  const struct {
    const char* capability;
    const char* fail;
    uint32_t expected;
  } cases[] = {
      {"8.6", nullptr, 86},      {"12.0", nullptr, 120}, {"10.0", nullptr, 100},
      {"7.5", nullptr, 75},      {"0.0", nullptr, 0},    {"8.6", "cuInit", 0},
      {"8.6", "cuDeviceGet", 0}, {"-1.0", nullptr, 0},  // nonsense from a driver is "not
                                                        // determined"
  };
  for (const auto& c : cases) {
    FakeCudaEnvironment environment(c.capability, c.fail);
    EXPECT_EQ(QueryCudaArchitectureFromLibrary(QUELLIX_FAKE_CUDA_LIBRARY), c.expected)
        << c.capability << " fail=" << (c.fail ? c.fail : "none");
    // Checked in the failing cases too, since the library must be unloaded on every path after a
    // successful load.
    EXPECT_FALSE(IsLoaded(QUELLIX_FAKE_CUDA_LIBRARY)) << "the library must be unloaded again";
  }
}

TEST(CudaCapability, MissingLibraryOrEntryPointGivesZero) {
  FakeCudaEnvironment environment("8.6", nullptr);
  // This library loads but does not resolve every call, so the read stops at the null-pointer
  // check; it must still be unloaded.
  EXPECT_EQ(QueryCudaArchitectureFromLibrary(QUELLIX_FAKE_CUDA_INCOMPLETE_LIBRARY), 0u);
  EXPECT_FALSE(IsLoaded(QUELLIX_FAKE_CUDA_INCOMPLETE_LIBRARY));
  // A name the loader cannot find fails the load, so the query returns 0 before anything is
  // loaded.
  EXPECT_EQ(QueryCudaArchitectureFromLibrary("libquellix-no-such-driver.so.1"), 0u);
}

// Stand-in driver calls for the reading itself: each answers what the test set up.
struct FakeCalls {
  // Static members, because the driver call types are plain function pointers that cannot capture
  // state.
  static inline CuResult init_result = 0;
  static inline CuResult device_result = 0;
  static inline CuResult attribute_result = 0;
  static inline bool attribute_writes = true;
  static inline int major = 0;
  static inline int minor = 0;
  static CuResult Init(unsigned int) { return init_result; }
  static CuResult DeviceGet(CuDevice* device, int) {
    // Writes the device only when reporting success.
    if (device_result == 0) *device = 0;
    return device_result;
  }
  static CuResult Attribute(int* value, int attribute, CuDevice) {
    // 75 is the major attribute number in cuda_capability.cpp; any other attribute read gets the
    // minor.
    if (attribute_writes) *value = attribute == 75 ? major : minor;
    return attribute_result;
  }
  // The statics persist across scenarios and tests, so every scenario starts with a Reset.
  static void Reset(int major_value, int minor_value) {
    init_result = device_result = attribute_result = 0;
    attribute_writes = true;
    major = major_value;
    minor = minor_value;
  }
  static CudaDriverCalls All() { return {&Init, &DeviceGet, &Attribute}; }
};

TEST(CudaCapability, ReadingFromResolvedCalls) {
  FakeCalls::Reset(8, 9);
  // 8 * 10 + 9 = 89.
  EXPECT_EQ(ReadCudaArchitecture(FakeCalls::All()), 89u);

  CudaDriverCalls missing = FakeCalls::All();
  missing.device_get = nullptr;
  EXPECT_EQ(ReadCudaArchitecture(missing), 0u);
  // A default CudaDriverCalls has all three pointers null.
  EXPECT_EQ(ReadCudaArchitecture(CudaDriverCalls{}), 0u);

  FakeCalls::Reset(8, 9);
  // Any nonzero init result counts as failure.
  FakeCalls::init_result = 3;
  EXPECT_EQ(ReadCudaArchitecture(FakeCalls::All()), 0u);

  FakeCalls::Reset(8, 9);
  FakeCalls::device_result = 101;
  EXPECT_EQ(ReadCudaArchitecture(FakeCalls::All()), 0u);

  // A failed attribute read that writes nothing leaves its part at 0.
  FakeCalls::Reset(8, 9);
  FakeCalls::attribute_result = 1;
  FakeCalls::attribute_writes = false;
  // The reader ignores attribute_result. The zero comes from major and minor staying 0 because
  // nothing was written: 0 * 10 + 0.
  EXPECT_EQ(ReadCudaArchitecture(FakeCalls::All()), 0u);

  // Nonsense from a driver is "not determined", never a wrapped number.
  FakeCalls::Reset(std::numeric_limits<int>::max(), 9);
  EXPECT_EQ(ReadCudaArchitecture(FakeCalls::All()), 0u);
  FakeCalls::Reset(-1, 5);
  EXPECT_EQ(ReadCudaArchitecture(FakeCalls::All()), 0u);
  FakeCalls::Reset(0, std::numeric_limits<int>::min());
  EXPECT_EQ(ReadCudaArchitecture(FakeCalls::All()), 0u);
}

TEST(CudaCapability, LooksForThePlatformsDriverName) {
#ifdef _WIN32
  EXPECT_STREQ(CudaDriverLibraryName(), "nvcuda.dll");
#else
  EXPECT_STREQ(CudaDriverLibraryName(), "libcuda.so.1");
#endif
}

// The whole NVIDIA path: the driver's answer when it has one, else the model-name table.
TEST(CudaCapability, DetectGpuUsesTheDriverThenTheNameTable) {
  // A 4070 whose cuInit fails gets 89, and a 1660 SUPER reporting 0.0 gets 75; both come from the
  // model name because the query gave 0. The 1080 Ti over the incomplete library gets 61, and the
  // 980 with no library ends at 0.
  const struct {
    const char* model;
    const char* capability;
    const char* fail;
    const char* library;
    uint32_t expected;
  } cases[] = {
      {"NVIDIA GeForce RTX 3080", "8.6", nullptr, QUELLIX_FAKE_CUDA_LIBRARY, 86},
      {"NVIDIA GeForce RTX 5090", "12.0", nullptr, QUELLIX_FAKE_CUDA_LIBRARY, 120},
      {"NVIDIA B200", "10.0", nullptr, QUELLIX_FAKE_CUDA_LIBRARY, 100},
      {"NVIDIA GeForce RTX 4070", "8.6", "cuInit", QUELLIX_FAKE_CUDA_LIBRARY, 89},
      {"NVIDIA GeForce GTX 1660 SUPER", "0.0", nullptr, QUELLIX_FAKE_CUDA_LIBRARY, 75},
      {"NVIDIA GeForce GTX 1080 Ti", "8.6", nullptr, QUELLIX_FAKE_CUDA_INCOMPLETE_LIBRARY, 61},
      {"NVIDIA GeForce GTX 980", "8.6", nullptr, "libquellix-no-such-driver.so.1", 0},
  };
  for (const auto& c : cases) {
    FakeCudaEnvironment environment(c.capability, c.fail);
    const std::string library = c.library;
    // One adapter with the NVIDIA vendor id 0x10DE; the lambda is the architecture query
    // DetectGpuFrom may call.
    const GpuInfo gpu = DetectGpuFrom({{0x10DE, c.model}},
                                      [&] { return QueryCudaArchitectureFromLibrary(library); });
    EXPECT_EQ(gpu, (GpuInfo{"NVIDIA", c.model, c.expected})) << c.model;
  }
}

// A non-NVIDIA vendor id gets architecture 0 and never calls the query, even when the model name
// names an NVIDIA product.
TEST(CudaCapability, OnlyNvidiaAdaptersAskTheDriver) {
  const struct {
    uint32_t vendor_id;
    const char* model;
  } cases[] = {{0x1002, "AMD Radeon RX 7900 XTX"},
               {0x8086, "Intel Arc A770"},
               {0x1414, "RTX 4090 software renderer"}};
  for (const auto& c : cases) {
    int queries = 0;
    const GpuInfo gpu = DetectGpuFrom({{c.vendor_id, c.model}}, [&] {
      ++queries;
      return 86u;
    });
    EXPECT_EQ(gpu.architecture, 0u) << c.model;
    EXPECT_EQ(queries, 0) << c.model;
  }
}

}  // namespace
}  // namespace quellix
