#include "core/sm.h"

SM sm;

bool SM::createShareMemory() {
    if (!mem)
        mem = new QSharedMemory();
    mem->setKey(SM_FLAG);
    if (mem->create(1, QSharedMemory::ReadWrite))
        return true;
    if (mem->error() != QSharedMemory::AlreadyExists)
        return false;
    // A segment under our key that nobody is attached to was left by an instance that was
    // killed, or belongs to a key file that was removed while the segment stayed (the key is
    // derived from the file's inode, which the file system may hand out again). Attaching and
    // detaching again releases such a segment; a running instance keeps it attached.
    for (int i = 0; i < 3; ++i) {
        if (!mem->attach(QSharedMemory::ReadOnly))
            return mem->create(1, QSharedMemory::ReadWrite);
        mem->detach();
        if (mem->create(1, QSharedMemory::ReadWrite))
            return true;
        if (mem->error() != QSharedMemory::AlreadyExists)
            return false;
    }
    return false;
}

void SM::close() {
    if (!mem)
        return;
    if (mem->isAttached())
        mem->detach();
    delete mem;
    mem = nullptr;
}
