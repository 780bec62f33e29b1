// The main of every test program. It takes the C library's locale from the environment, as a Qt
// application does when it starts, so that a run under a comma-decimal locale (./test runs one)
// meets the number texts the suite's users meet.

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
