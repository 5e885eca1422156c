// Serves one file over loopback HTTP (HEAD, GET, Range) until it is killed, for the install
// benchmark and the reliability run. Prints the URL on its first line.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/http_test_server.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_install_serve FILE\n");
    return 2;
  }
  quellix::testing::HttpTestServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "cannot start: %s\n", server.error().c_str());
    return 1;
  }
  quellix::testing::ServedFile served;
  served.body_file = std::filesystem::absolute(argv[1]);
  server.Serve("/package.zip", served);
  std::printf("%s\n", server.Url("/package.zip").c_str());
  std::fflush(stdout);
  for (;;) pause();
}
