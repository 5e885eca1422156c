// The Restart Manager's view of who holds a file, and process image names.
#include <windows.h>
// windows.h first: restartmanager.h needs its types.
#include <restartmanager.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text/wide.h"
#include "launcher/install/lock_diagnosis_query.h"

namespace quellix {
namespace {

// Each call opens its own Restart Manager session, registers the one file, reads the process list
// and ends the session. It then sorts the holders by process id and removes duplicates.
class RestartManagerLockQuery final : public ILockQuery {
 public:
  std::vector<ProcessHoldingPath> ProcessesHolding(const std::filesystem::path& path) override {
    std::vector<ProcessHoldingPath> holders;
    DWORD session = 0;
    // The buffer holds CCH_RM_SESSION_KEY characters plus the terminator; the key is not used
    // after the session starts.
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS) return holders;
    const std::wstring file = path.wstring();
    LPCWSTR files[] = {file.c_str()};
    // From here on every way out ends the session before returning.
    if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) != ERROR_SUCCESS) {
      RmEndSession(session);
      return holders;
    }
    UINT needed = 0;
    UINT count = 0;
    DWORD reasons = 0;
    std::vector<RM_PROCESS_INFO> records;
    // The first call passes no buffer, to learn the count; ERROR_MORE_DATA means there are
    // holders, and the second call fills a buffer of that size. If that second call fails (for
    // example because the list grew), the empty vector is returned.
    DWORD result = RmGetList(session, &needed, &count, nullptr, &reasons);
    if (result == ERROR_MORE_DATA) {
      records.assign(needed, RM_PROCESS_INFO{});
      count = needed;
      result = RmGetList(session, &needed, &count, records.data(), &reasons);
    }
    RmEndSession(session);
    if (result != ERROR_SUCCESS) return holders;
    // count can be below the buffer size, so only the filled records are kept; min also guards a
    // count above it.
    records.resize(std::min<size_t>(count, records.size()));
    for (const RM_PROCESS_INFO& record : records) {
      holders.push_back({record.Process.dwProcessId, Utf8FromWide(record.strAppName)});
    }
    std::sort(
        holders.begin(), holders.end(),
        [](const ProcessHoldingPath& a, const ProcessHoldingPath& b) { return a.pid < b.pid; });
    // Sorting first puts records of one process next to each other, so unique keeps one record per
    // pid; which record's name survives is not fixed.
    holders.erase(std::unique(holders.begin(), holders.end(),
                              [](const ProcessHoldingPath& a, const ProcessHoldingPath& b) {
                                return a.pid == b.pid;
                              }),
                  holders.end());
    return holders;
  }

  std::string ExecutablePath(uint64_t pid) override {
    // Limited query access is enough for the image name; a process that has ended or cannot be
    // opened gives an empty string.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return {};
    WCHAR buffer[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const bool ok = QueryFullProcessImageNameW(process, 0, buffer, &size) != 0;
    CloseHandle(process);
    // size comes back as the number of characters written, without the terminator, so the view
    // holds just the path.
    return ok ? Utf8FromWide(std::wstring_view(buffer, size)) : std::string();
  }
};

}  // namespace

ILockQuery& PlatformLockQuery() {
  // Function-local static: one instance, built on first use and shared by all callers.
  static RestartManagerLockQuery query;
  return query;
}

}  // namespace quellix
