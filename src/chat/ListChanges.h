#pragma once
// The screens' list models announce their row changes the way scene/ListChanges.h says; the names
// are at home here too.
#include "scene/ListChanges.h"

namespace parlevo::chat {
using scene::ListChange;
using scene::ListChanges;
using scene::ListListener;
}  // namespace parlevo::chat
