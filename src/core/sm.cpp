#include "core/sm.h"

SM sm;

bool SM::createShareMemory() {
    if (!mem)
        mem = new QSharedMemory();
    mem->setKey(SM_FLAG);
    // Attaching and detaching again releases a segment nobody else is attached to.
    if (mem->attach(QSharedMemory::ReadOnly))
        mem->detach();
    return mem->create(1, QSharedMemory::ReadWrite);
}

void SM::close() {
    if (!mem)
        return;
    if (mem->isAttached())
        mem->detach();
    delete mem;
    mem = nullptr;
}
