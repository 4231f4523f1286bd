#pragma once

// The WebView2 SDK's interfaces, as the build's VELMOR_WEBVIEW2_SDK_DIR
// provides them, with the Windows headers they expect before them.

#include <windows.h>
#include <objidl.h>

#include <WebView2.h>
