#pragma once
// The Windows API for the few files that call it, without the min/max macros
// and the rarely used parts of the headers.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // Vista's calls, such as SetFileInformationByHandle
#endif
#include <windows.h>
#endif
