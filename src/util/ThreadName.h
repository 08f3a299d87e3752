#pragma once

namespace Utils {

// Names the calling thread for debuggers, `top -H` and crash reports. Linux keeps at most 15
// characters; a longer name is cut. Every thread the program starts calls this first with its
// "skarvel-..." name (the thread map is in the README).
void NameThisThread(const char* name);

}  // namespace Utils
