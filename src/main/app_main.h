#pragma once

namespace halvorine::app {
// The whole start-up; returns when the window has closed.
int app_main(int argc, char** argv);
}  // namespace halvorine::app
