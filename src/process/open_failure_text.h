#pragma once
// Why a process could not be opened, in the words the picker adds under its own message: the
// cause the system shows, and what the user can do about it, the way that needs no
// administrator first.

#include "platform/process_api.h"

#include <QString>

namespace tobimaru {

/// The reason and the way out for `failure`, lines separated by "\r"; empty when nothing is
/// known beyond the failure itself.
QString openFailureText(const platform::OpenFailure& failure);

} // namespace tobimaru
