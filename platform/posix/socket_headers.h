#pragma once
// The POSIX socket headers under the name that code the same on either system includes; CMake
// puts this folder or win32/ on the include path.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
