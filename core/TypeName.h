// Type names of host objects in the dotted form that scripts and messages use:
// "Vantor::Kandu::Core::OnFrameProxy" becomes "Vantor.Kandu.Core.OnFrameProxy".
// The foundation library makes them; these are its names under the core namespace.
#pragma once

#include "lite/TypeName.h"

namespace Vantor::Kandu::Core {

using Vantor::Sys::TypeFullName;
// The last part of the full name ("OnFrameProxy").
using Vantor::Sys::TypeShortName;

}  // namespace Vantor::Kandu::Core
