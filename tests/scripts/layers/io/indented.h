#pragma once
// An indented include of a folder above the wire: the order check must read it.
  #include "shell/forms.h"
