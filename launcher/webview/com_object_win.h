// Small COM helpers for the WebView2 backend (MinGW has no WRL): a reference-counted object that
// implements one interface, a callback handler over a function, and the task-memory strings that
// WebView2 hands out.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "common/text/wide.h"

namespace quellix {

// COM interfaces have no virtual destructor by design: objects go through Release, which deletes
// through this class's own virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// IUnknown for an object that implements `Interface` (identified by `iid`). Starts with one
// reference, owned by whoever made it.
template <typename Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::atomic<ULONG> references_{1};
};

// A completion or event handler of WebView2: Invoke(args...) calls the function.
template <typename Interface, typename... Args>
class CallbackHandler final : public ComObject<Interface> {
 public:
  CallbackHandler(const IID& iid, std::function<HRESULT(Args...)> callback)
      : ComObject<Interface>(iid), callback_(std::move(callback)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return callback_(args...); }

 private:
  std::function<HRESULT(Args...)> callback_;
};

#pragma GCC diagnostic pop

// A string WebView2 allocated with the COM task allocator, as UTF-8; frees it.
inline std::string TakeTaskString(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = Utf8FromWide(text);
  CoTaskMemFree(text);
  return utf8;
}

}  // namespace quellix
