/*
 * Defines the root class's runtime record and answers kind-of questions by walking from a record
 * through its base-class functions. The debug checks print a message to standard error and then
 * return, so the program goes on.
 */
#include "platform/afx/object.h"

#include <cstdio>

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Starts at this record and follows base-class functions until one is null, so a class counts as
  // derived from itself; CObject's record has no base function and ends every walk.
  for (const CRuntimeClass* cls = this; cls; cls = cls->m_pfnGetBaseClass ? cls->m_pfnGetBaseClass() : nullptr)
    if (cls == base) return TRUE;
  return FALSE;
}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

void AfxAssertFailed(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "%s(%d): assertion failed: %s\n", file, line, expression);
}

void AfxAssertValidObject(const CObject* object, const char* file, int line) {
  if (!object) {
    AfxAssertFailed("object != nullptr", file, line);
    return;
  }
  object->AssertValid();
}
