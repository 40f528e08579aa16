// Type names of host objects in the dotted form that scripts and messages use:
// "Vantor::Kandu::Core::OnFrameProxy" becomes "Vantor.Kandu.Core.OnFrameProxy".
#pragma once

#include <string>
#include <typeinfo>

namespace Vantor::Kandu::Core {

std::string TypeFullName(const std::type_info& type);
// The last part of the full name ("OnFrameProxy").
std::string TypeShortName(const std::type_info& type);

}  // namespace Vantor::Kandu::Core
