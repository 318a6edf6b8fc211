// The script language lives in console/script; this name stays for the session's files.
#pragma once

#include "console/script/parser.h"
