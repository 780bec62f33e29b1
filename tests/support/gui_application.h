#pragma once

// Creates the process's QApplication on the offscreen platform the first time it is called, for
// tests that draw, measure text or show widgets.
namespace orvane::test {

void EnsureGuiApplication();

}  // namespace orvane::test
