/*
 * Lists Windows graphics adapters through DXGI. A factory enumerates adapters by index until it
 * reports none left. Each adapter whose description can be read adds its PCI vendor id and its
 * model text, converted to UTF-8. If the factory cannot be created the list is empty, and each
 * adapter is released before the next index is requested.
 */
#include <windows.h>
// windows.h first: dxgi.h needs its types.
#include <dxgi.h>

#include <cwchar>
#include <string>

#include "common/text/wide.h"
#include "launcher/probe/gpu_adapters.h"

namespace quellix {

std::vector<GpuAdapter> ListGpuAdapters() {
  std::vector<GpuAdapter> adapters;
  IDXGIFactory* factory = nullptr;
  if (FAILED(CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory)))) {
    return adapters;
  }
  IDXGIAdapter* adapter = nullptr;
  for (UINT index = 0; factory->EnumAdapters(index, &adapter) != DXGI_ERROR_NOT_FOUND; ++index) {
    if (adapter == nullptr) continue;
    DXGI_ADAPTER_DESC desc{};
    if (SUCCEEDED(adapter->GetDesc(&desc))) {
      // The description up to its first zero character, within its 128 characters.
      const size_t length = wcsnlen(desc.Description, sizeof desc.Description / sizeof(WCHAR));
      adapters.push_back(
          {desc.VendorId, Utf8FromWide(std::wstring_view(desc.Description, length))});
    }
    adapter->Release();
    adapter = nullptr;
  }
  // Released only on the path where creation succeeded; the early return above has nothing to
  // release.
  factory->Release();
  return adapters;
}

}  // namespace quellix
