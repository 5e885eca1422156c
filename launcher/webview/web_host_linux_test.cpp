// The web host on a real WebKit view, under an X server of the test's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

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

  // Starts `host` in `window` on a small page of the test's own.
  Status Start(WebHost& host, GtkWidget* window) {
    WebHostOptions options;
    options.data_folder = data_.path();
    options.page = "<!doctype html><title>t</title>";
    return host.Start(NativeHandle{window}, options, {});
  }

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
  const Status started = Start(host, window);
  ASSERT_TRUE(started) << Describe(started.error());
  EXPECT_TRUE(host.IsReady());
  EXPECT_TRUE(host.PostWebMessageAsJson(R"({"updateProgress":5})"));

  gtk_widget_destroy(window);
  EXPECT_FALSE(host.IsReady());
  EXPECT_FALSE(host.view());
  EXPECT_EQ(host.PostWebMessageAsJson(R"({"updateProgress":6})").error().code,
            kPostInvalidArgument);
}

TEST_F(WebHostViewTest, InvalidJsonIsRefused) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebHost host;
  const Status started = Start(host, window);
  ASSERT_TRUE(started) << Describe(started.error());
  EXPECT_EQ(host.PostWebMessageAsJson(R"({"updateSpeedMB":2,500000})").error().code,
            kPostInvalidArgument);
  gtk_widget_destroy(window);
}

// The page is one local document: what it never uses stays off in its view.
TEST_F(WebHostViewTest, FeaturesThePageDoesNotUseAreOff) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebHost host;
  const Status started = Start(host, window);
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

// Another thread of the launcher (the update worker starting the installer) may start a program
// while the web host starts: that program takes this process's environment as it is then, so the
// web host never changes it.
TEST_F(WebHostViewTest, ProgramsStartedMeanwhileByOtherThreadsSeeTheEnvironmentUnchanged) {
  ASSERT_EQ(g_getenv("JSC_useJIT"), nullptr);
  ASSERT_EQ(g_getenv("GLIBC_TUNABLES"), nullptr);
  std::atomic<bool> stop{false};
  std::atomic<bool> seen{false};
  std::thread other([&stop, &seen] {
    while (!stop.load()) {
      if (std::getenv("JSC_useJIT") != nullptr || std::getenv("GLIBC_TUNABLES") != nullptr) {
        seen = true;
      }
      std::this_thread::yield();
    }
  });
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebHost host;
  const Status started = Start(host, window);
  stop = true;
  other.join();
  ASSERT_TRUE(started) << Describe(started.error());
  EXPECT_FALSE(seen.load()) << "the environment other threads start programs with changed";
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace quellix
