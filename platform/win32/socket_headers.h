#pragma once
// The Winsock headers under the name that code the same on either system includes; CMake puts
// this folder or posix/ on the include path.
#include <winsock2.h>
#include <ws2tcpip.h>
