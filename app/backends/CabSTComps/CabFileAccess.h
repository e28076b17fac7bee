// The operating-system file calls handed to the cabinet library by the reader and
// writer. Handles are file descriptors; every failure leaves errno in `err`.
#pragma once
#include "cabinet_api.h"

namespace pellora::cabfile {

// Maps the library's open flags: access mode, create-new for create+exclusive,
// truncate(-or-create), open-always or open-existing, delete-on-close for
// temporary+create, and the sequential/random hints; append starts at the end.
CAB_INT_PTR Open(const char* path, int oflag, int pmode, int* err);
unsigned Read(CAB_INT_PTR hf, void* buffer, unsigned cb, int* err);
unsigned Write(CAB_INT_PTR hf, const void* buffer, unsigned cb, int* err);
int Close(CAB_INT_PTR hf, int* err);
long Seek(CAB_INT_PTR hf, long distance, int seekType, int* err);
int Delete(const char* path, int* err);

}  // namespace pellora::cabfile
