// The web host on a real WebKit view, under an X server of the test's own.
#include <dirent.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/webview/web_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

namespace quellix {
namespace {

class WebHostViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testing::XServer;
    display_ready_ = server_->Start() && gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(display_ready_) << "Xvfb and GTK must start"; }

  static testing::XServer* server_;
  static bool display_ready_;
  testing::TempDir data_;
};

testing::XServer* WebHostViewTest::server_ = nullptr;
bool WebHostViewTest::display_ready_ = false;

// The view goes with its window; messages still queued for the page must find the host not
// ready instead of a destroyed view.
TEST_F(WebHostViewTest, NotReadyOnceTheWindowIsGone) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebHost host;
  WebHostOptions options;
  options.data_folder = data_.path();
  options.page = "<!doctype html><title>t</title>";
  const Status started = host.Start(NativeHandle{window}, options, {});
  ASSERT_TRUE(started) << Describe(started.error());
  EXPECT_TRUE(host.IsReady());
  EXPECT_EQ(host.PostWebMessageAsJson(R"({"updateProgress":5})"), kPostOk);

  gtk_widget_destroy(window);
  EXPECT_FALSE(host.IsReady());
  EXPECT_FALSE(host.view());
  EXPECT_EQ(host.PostWebMessageAsJson(R"({"updateProgress":6})"), kPostInvalidArgument);
}

TEST_F(WebHostViewTest, InvalidJsonIsRefused) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebHost host;
  WebHostOptions options;
  options.data_folder = data_.path();
  options.page = "<!doctype html><title>t</title>";
  const Status started = host.Start(NativeHandle{window}, options, {});
  ASSERT_TRUE(started) << Describe(started.error());
  EXPECT_EQ(host.PostWebMessageAsJson(R"({"updateSpeedMB":2,500000})"), kPostInvalidArgument);
  gtk_widget_destroy(window);
}

// The page is one local document: what it never uses stays off in its view.
TEST_F(WebHostViewTest, FeaturesThePageDoesNotUseAreOff) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebHost host;
  WebHostOptions options;
  options.data_folder = data_.path();
  options.page = "<!doctype html><title>t</title>";
  const Status started = host.Start(NativeHandle{window}, options, {});
  ASSERT_TRUE(started) << Describe(started.error());
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(host.view().value));
  const struct {
    const char* feature;
    gboolean (*enabled)(WebKitSettings*);
  } kOff[] = {
      {"WebGL", webkit_settings_get_enable_webgl},
      {"media elements", webkit_settings_get_enable_media},
      {"Web Audio", webkit_settings_get_enable_webaudio},
      {"Media Source", webkit_settings_get_enable_mediasource},
      {"media capture", webkit_settings_get_enable_media_stream},
      {"WebRTC", webkit_settings_get_enable_webrtc},
      {"encrypted media", webkit_settings_get_enable_encrypted_media},
      {"back-forward page cache", webkit_settings_get_enable_page_cache},
      {"site-specific quirks", webkit_settings_get_enable_site_specific_quirks},
  };
  for (const auto& off : kOff) EXPECT_FALSE(off.enabled(settings)) << off.feature;
  EXPECT_TRUE(webkit_settings_get_enable_javascript(settings));
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_widget_destroy(window);
}

std::vector<pid_t> WebProcessChildren() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close_paren = line.rfind(')');
    const size_t open_paren = line.find('(');
    if (close_paren == std::string::npos || open_paren == std::string::npos) continue;
    const std::string name = line.substr(open_paren + 1, close_paren - open_paren - 1);
    const pid_t parent = static_cast<pid_t>(std::atoi(line.c_str() + close_paren + 4));
    if (parent == getpid() && name.rfind("WebKitWebProces", 0) == 0) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

std::string EnvironmentOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (char& c : text) {
    if (c == '\0') c = '\n';
  }
  return "\n" + text;
}

// The web process starts with the JIT off and a thrifty malloc; the launcher's own environment
// (which the engine inherits later) is left as it was, and a value the user set is kept.
TEST_F(WebHostViewTest, WebProcessTuningReachesOnlyTheWebProcess) {
  ASSERT_EQ(g_getenv("JSC_useJIT"), nullptr);
  g_setenv("GLIBC_TUNABLES", "glibc.malloc.check=0", TRUE);  // the user's own
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebHost host;
  WebHostOptions options;
  options.data_folder = data_.path();
  options.page = "<!doctype html><title>t</title>";
  const std::vector<pid_t> before = WebProcessChildren();
  const Status started = host.Start(NativeHandle{window}, options, {});
  ASSERT_TRUE(started) << Describe(started.error());
  EXPECT_EQ(g_getenv("JSC_useJIT"), nullptr);
  EXPECT_STREQ(g_getenv("GLIBC_TUNABLES"), "glibc.malloc.check=0");

  // Safety net only: the process normally exists as soon as the page is asked for.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<pid_t> started_now;
  while (started_now.empty() && std::chrono::steady_clock::now() < give_up) {
    for (pid_t pid : WebProcessChildren()) {
      if (std::find(before.begin(), before.end(), pid) == before.end()) started_now.push_back(pid);
    }
    if (started_now.empty()) g_main_context_iteration(nullptr, FALSE);
  }
  ASSERT_FALSE(started_now.empty()) << "no web process started";
  for (pid_t pid : started_now) {
    const std::string environment = EnvironmentOf(pid);
    EXPECT_NE(environment.find("\nJSC_useJIT=0\n"), std::string::npos);
    EXPECT_NE(environment.find("\nGLIBC_TUNABLES=glibc.malloc.check=0\n"), std::string::npos);
  }
  gtk_widget_destroy(window);
  g_unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace quellix
