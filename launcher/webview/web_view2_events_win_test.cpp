// The web host's handling of WebView2's events, driven through WebView2's own argument interfaces
// with fakes: Wine has no WebView2 runtime to raise them.
#include "launcher/webview/web_view2_events_win.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/bridge/host_ports.h"
#include "launcher/webview/com_object_win.h"
#include "launcher/webview/page_origin.h"
#include "tests/support/recording_ui_queue.h"

namespace quellix {
namespace {

// Hands out a string from the COM task allocator, as WebView2's own getters do, so the code under
// test gets the same kind of buffer it would get from WebView2.
LPWSTR TaskCopy(const std::wstring& text) {
  // The terminator is counted: L"ab" needs (2 + 1) * sizeof(wchar_t) bytes, which is 6 on Windows,
  // where wchar_t is 2 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  // Copies size() + 1 characters so the terminating zero comes along.
  std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

std::wstring Wide(const std::string& text) { return WideFromUtf8(text); }

// A page message with a source URI, an optional string form and a JSON form. Leaving `as_string`
// empty models a message posted as an object.
class FakeMessageArgs : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  FakeMessageArgs(std::string source, std::optional<std::string> as_string, std::string as_json)
      : ComObject(IID_ICoreWebView2WebMessageReceivedEventArgs),
        source_(std::move(source)),
        as_string_(std::move(as_string)),
        as_json_(std::move(as_json)) {}
  // Each call hands out a fresh copy, so the caller's buffer is independent of the fake.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = TaskCopy(Wide(source_));
    return S_OK;
  }
  // OnWebMessageReceived does not read this form. The tests fill it with text that differs from
  // the string form, so queueing the JSON form would show up as a wrong message.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    *value = TaskCopy(Wide(as_json_));
    return S_OK;
  }
  // As WebView2 does: a message that was not posted as a string has no string form.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    *value = nullptr;
    // The out value is cleared first, so the handler sees both a failed HRESULT and a null string.
    if (!as_string_) return E_INVALIDARG;
    *value = TaskCopy(Wide(*as_string_));
    return S_OK;
  }

 private:
  std::string source_;
  std::optional<std::string> as_string_;
  std::string as_json_;
};

// Strings from the launcher's origin reach the UI queue unchanged and in the order they came.
TEST(WebView2EventsTest, StringMessagesFromThePageBecomePageCommands) {
  testing::RecordingUiQueue queue;
  // The JSON form is the string form quoted and escaped; the queue must receive the unquoted
  // string form.
  FakeMessageArgs args(kStartPage, "{\"cmd\":\"startDrag\"}",
                       "\"{\\\"cmd\\\":\\\"startDrag\\\"}\"");
  EXPECT_EQ(OnWebMessageReceived(&args), S_OK);
  // Another path with a fragment on the same origin still counts as the launcher's page. The
  // non-ASCII text must survive the trip from UTF-8 to UTF-16 and back.
  FakeMessageArgs unicode(std::string(kPageOrigin) + "/other#x", "{\"cmd\":\"é 世界\"}", "");
  EXPECT_EQ(OnWebMessageReceived(&unicode), S_OK);
  EXPECT_EQ(queue.Messages(),
            (std::vector<std::pair<int, std::string>>{{BRIDGE_FROM_PAGE, "{\"cmd\":\"startDrag\"}"},
                                                      {BRIDGE_FROM_PAGE, "{\"cmd\":\"é 世界\"}"}}));
}

TEST(WebView2EventsTest, ObjectsAndForeignDocumentsAreDropped) {
  testing::RecordingUiQueue queue;
  struct Case {
    const char* what;
    std::string source;
    std::optional<std::string> as_string;
  };
  // The look-alike host begins with the launcher's origin, so a check that only compared prefixes
  // would let it through.
  const Case cases[] = {
      {"posted as an object", kStartPage, std::nullopt},
      {"another site", "https://evil.example/index.html", "{\"cmd\":\"closeLauncher\"}"},
      {"a look-alike host", std::string(kPageOrigin) + ".evil.example/",
       "{\"cmd\":\"closeLauncher\"}"},
      {"a local file", "file:///C:/index.html", "{\"cmd\":\"closeLauncher\"}"},
      {"no document", "about:blank", "{\"cmd\":\"closeLauncher\"}"},
  };
  for (const Case& c : cases) {
    // Every case still carries a valid command in its JSON form, so a drop can only come from the
    // source or from the missing string form.
    FakeMessageArgs args(c.source, c.as_string, "{\"cmd\":\"closeLauncher\"}");
    EXPECT_EQ(OnWebMessageReceived(&args), S_OK) << c.what;
  }
  // Checked once after all cases: a single case reaching the queue would make the list non-empty.
  EXPECT_TRUE(queue.Messages().empty());
}

// Records the handler's put_Cancel; the other getters return fixed values the handler does not
// depend on.
class FakeNavigationArgs : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  FakeNavigationArgs(std::string uri, bool user_initiated)
      : ComObject(IID_ICoreWebView2NavigationStartingEventArgs),
        uri_(std::move(uri)),
        user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = TaskCopy(Wide(uri_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  // Stores whatever the handler passes; cancelled() reads it back.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = 1;
    return S_OK;
  }
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  std::string uri_;
  bool user_initiated_;
  BOOL cancel_ = FALSE;
};

// `allowed` means the navigation was not cancelled. `opens_in_browser` means the opener received
// exactly this URI once.
struct NavigationCase {
  const char* uri;
  bool user_initiated;
  bool allowed;
  bool opens_in_browser;
};

const NavigationCase kNavigationCases[] = {
    {"https://quellix-launcher.invalid/index.html", false, true, false},
    {"https://quellix-launcher.invalid/settings?tab=2#top", true, true, false},
    {"https://quellix.example/help", true, false, true},
    {"http://quellix.example/help", true, false, true},
    {"https://quellix.example/help", false, false, false},
    {"file:///C:/Windows/win.ini", true, false, false},
    {"steam://run/1", true, false, false},
    {"javascript:alert(1)", true, false, false},
    {"https://quellix-launcher.invalid.evil.example/", true, false, true},
};

// Each case gets its own `opened` list, so a URI handed to the opener is attributed to the right
// case.
TEST(WebView2EventsTest, NavigationsStayOnTheLaunchersOrigin) {
  for (const NavigationCase& c : kNavigationCases) {
    std::vector<std::string> opened;
    FakeNavigationArgs args(c.uri, c.user_initiated);
    EXPECT_EQ(OnNavigationStarting(&args, [&](const std::string& uri) { opened.push_back(uri); }),
              S_OK);
    EXPECT_EQ(args.cancelled(), !c.allowed) << c.uri;
    EXPECT_EQ(opened,
              c.opens_in_browser ? std::vector<std::string>{c.uri} : std::vector<std::string>{})
        << c.uri;
  }
}

// Records whether the handler marks the request handled and whether it supplies a window of its
// own.
class FakeNewWindowArgs : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  FakeNewWindowArgs(std::string uri, bool user_initiated)
      : ComObject(IID_ICoreWebView2NewWindowRequestedEventArgs),
        uri_(std::move(uri)),
        user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = TaskCopy(Wide(uri_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    // Only records whether a non-null window was supplied; OnNewWindowRequested never calls it, so
    // the flag must stay false.
    new_window_set_ = window != nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    *window = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    *deferral = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) override {
    *features = nullptr;
    return E_NOTIMPL;
  }
  bool handled() const { return handled_ != FALSE; }
  bool new_window_set() const { return new_window_set_; }

 private:
  std::string uri_;
  bool user_initiated_;
  BOOL handled_ = FALSE;
  bool new_window_set_ = false;
};

// No window ever opens, not even for the launcher's own origin; web links the user followed go
// to the browser.
TEST(WebView2EventsTest, NewWindowsNeverOpen) {
  // Reuses the navigation table but ignores `allowed`: rows on the launcher's origin must not open
  // a window either. The browser column still holds, because both handlers refuse through the same
  // rule.
  for (const NavigationCase& c : kNavigationCases) {
    std::vector<std::string> opened;
    FakeNewWindowArgs args(c.uri, c.user_initiated);
    EXPECT_EQ(OnNewWindowRequested(&args, [&](const std::string& uri) { opened.push_back(uri); }),
              S_OK);
    EXPECT_TRUE(args.handled()) << c.uri;
    EXPECT_FALSE(args.new_window_set()) << c.uri;
    EXPECT_EQ(opened,
              c.opens_in_browser ? std::vector<std::string>{c.uri} : std::vector<std::string>{})
        << c.uri;
  }
}

// Keeps exactly what CreateWebResourceResponse was given, so the test can compare status, reason,
// headers and content with what the handler chose.
class FakeResponse : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  FakeResponse(IStream* content, int status, std::wstring reason, std::wstring headers)
      : ComObject(IID_ICoreWebView2WebResourceResponse),
        content_(content),
        status_(status),
        reason_(std::move(reason)),
        headers_(std::move(headers)) {
    // The handler releases its own stream reference when it returns. Without this reference the
    // stream would be gone before the test reads content().
    if (content_ != nullptr) content_->AddRef();
  }
  ~FakeResponse() override {
    if (content_ != nullptr) content_->Release();
  }
  // Hands out an added reference, as a COM getter does; the caller releases it.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    *content = content_;
    if (content_ != nullptr) content_->AddRef();
    return S_OK;
  }
  // The handler sets everything through CreateWebResourceResponse, so the setters are not
  // supported.
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    *headers = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
    *reason = TaskCopy(reason_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

  IStream* content() const { return content_; }
  int status() const { return status_; }
  const std::wstring& reason() const { return reason_; }
  const std::wstring& headers() const { return headers_; }

 private:
  IStream* content_;
  int status_;
  std::wstring reason_;
  std::wstring headers_;
};

// Only CreateWebResourceResponse is used by the code under test; the other methods return
// E_NOTIMPL or a fixed text.
class FakeEnvironment : public ComObject<ICoreWebView2Environment> {
 public:
  FakeEnvironment() : ComObject(IID_ICoreWebView2Environment) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    *response = new FakeResponse(content, status, reason, headers);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    *version = TaskCopy(L"fake");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
};

// Holds one reference to the response the handler puts and drops it in the destructor. get_Request
// is not supported because the handler answers without looking at the request.
class FakeResourceArgs : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  FakeResourceArgs() : ComObject(IID_ICoreWebView2WebResourceRequestedEventArgs) {}
  ~FakeResourceArgs() override {
    if (response_ != nullptr) response_->Release();
  }
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    *response = response_;
    if (response_ != nullptr) response_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // The new reference is taken before the old one is dropped, so putting the same response twice
    // cannot free it in between.
    if (response != nullptr) response->AddRef();
    if (response_ != nullptr) response_->Release();
    response_ = response;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    *deferral = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  }
  // The cast holds because in these tests only FakeEnvironment creates responses.
  FakeResponse* response() const { return static_cast<FakeResponse*>(response_); }

 private:
  ICoreWebView2WebResourceResponse* response_ = nullptr;
};

// Rewinds first, since the stream's position is not known, then reads in 4096-byte chunks until
// Read fails or returns nothing. A 5000-byte page reads as 4096, then 904, then 0.
std::string ReadAll(IStream* stream) {
  std::string bytes;
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &read)) && read > 0) {
    bytes.append(buffer, read);
  }
  return bytes;
}

// The program's own page resource, looked up here independently of the host.
std::string PageResource() {
  // Looked up without the handler's code, so a fault in that code cannot make both sides of the
  // comparison agree.
  HMODULE program = GetModuleHandleW(nullptr);
  HRSRC resource = FindResourceW(program, MAKEINTRESOURCEW(kPageResourceId), kRawDataResourceType);
  if (resource == nullptr) return {};
  const void* bytes = LockResource(LoadResource(program, resource));
  // The resource is not zero-terminated, so its length comes from SizeofResource.
  return std::string(static_cast<const char*>(bytes), SizeofResource(program, resource));
}

TEST(WebView2EventsTest, EveryRequestGetsThePageFromTheResource) {
  const std::string page = PageResource();
  // These checks give a clear failure when the program lacks its page, instead of one at the null
  // response further down.
  ASSERT_FALSE(page.empty()) << "the test program lacks its page resource";
  ASSERT_NE(page.find("<html"), std::string::npos);
  FakeEnvironment environment;
  FakeResourceArgs args;
  EXPECT_EQ(OnWebResourceRequested(&environment, &args), S_OK);
  FakeResponse* response = args.response();
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->reason(), L"OK");
  EXPECT_EQ(response->headers(), L"Content-Type: text/html");
  ASSERT_NE(response->content(), nullptr);
  // The stream must carry the resource byte for byte.
  EXPECT_EQ(ReadAll(response->content()), page);
}

// With a null environment the handler returns before creating a response, so none is put.
TEST(WebView2EventsTest, WithoutAnEnvironmentNoResponseIsSet) {
  FakeResourceArgs args;
  EXPECT_EQ(OnWebResourceRequested(nullptr, &args), S_OK);
  EXPECT_EQ(args.response(), nullptr);
}

TEST(WebView2EventsTest, JsonGoesOnlyToTheLaunchersPage) {
  struct Case {
    const char* what;
    std::string source;
    const char* json;
    bool posted;
  };
  // "{updateProgress:5}" has an unquoted key and so is not JSON. "about:blank" is the view's
  // source before the launcher's page has loaded.
  const Case cases[] = {
      {"the page", kStartPage, "{\"updateProgress\":5}", true},
      {"the page, another path", std::string(kPageOrigin) + "/x", "[1,2]", true},
      {"not JSON", kStartPage, "{updateProgress:5}", false},
      {"another site", "https://evil.example/", "{\"updateProgress\":5}", false},
      {"no document yet", "about:blank", "{\"updateProgress\":5}", false},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> handed;
    // `post` records what it is handed and returns S_OK, which PostJsonToPage passes back as an
    // int32_t.
    const int32_t result = PostJsonToPage(c.source, c.json, [&](const wchar_t* json) {
      handed.emplace_back(json);
      return S_OK;
    });
    // A posted case yields S_OK, which is 0. A refused one yields kPostInvalidArgument and never
    // calls `post`.
    EXPECT_EQ(result, c.posted ? S_OK : kPostInvalidArgument) << c.what;
    // The wide text handed to `post` must equal the UTF-16 form of the JSON, unchanged.
    EXPECT_EQ(handed,
              c.posted ? std::vector<std::wstring>{Wide(c.json)} : std::vector<std::wstring>{})
        << c.what;
  }
  // WebView2's own refusal comes back as it is.
  EXPECT_EQ(PostJsonToPage(kStartPage, "{}", [](const wchar_t*) { return E_ACCESSDENIED; }),
            static_cast<int32_t>(E_ACCESSDENIED));
}

}  // namespace
}  // namespace quellix
