// The web host on a real WebKit view, under an X server of the test's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>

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

}  // namespace
}  // namespace quellix
