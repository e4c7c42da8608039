// Internet access: a session (InternetOpenW), a resource opened by URL (InternetOpenUrlW), read in
// pieces (InternetReadFile), handles closed with InternetCloseHandle. Only http, https and ftp
// URLs open; redirects are followed within those three. An HTTP error status is no failure: the
// error page is the resource. The resource is transferred whole when it is opened; a transfer
// that broke off serves the bytes it got and then fails one read.
#pragma once

#include "qdplatform/types.h"

// Access types: the environment's proxy settings, none, or the proxy given.
#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

// Flags. Asynchronous sessions are not offered (InternetOpenW refuses them); the others are
// accepted and change nothing: there is no cache and no connection kept between requests.
#define INTERNET_FLAG_ASYNC 0x10000000
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000
#define INTERNET_FLAG_RELOAD 0x80000000
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000

QD_API HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                               DWORD flags);
// headers: extra request header lines separated by CR LF; headersLength in units, or
// 0xFFFFFFFF when NUL-terminated.
QD_API HINTERNET InternetOpenUrlW(HINTERNET internet, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                                  DWORD flags, DWORD_PTR context);
QD_API BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
QD_API BOOL InternetCloseHandle(HINTERNET handle);
