#pragma once
// The sentences the windows show for what the storage layers report: the
// one place for their words.
#include <QString>

#include "core/StoreError.h"

// One Japanese sentence about the practice record's file; empty for None.
QString StoreErrorText(const StoreError& error);

// The same, for a file given as a QString (a path in the error is UTF-8).
QString StoreErrorPath(const StoreError& error);
