// The class library's root class, runtime-class records and debug checks.
#pragma once

#include "platform/ole/types.h"

class CObject;

// One record per class, defined by IMPLEMENT_RUNTIMECLASS, which fills the fields in declaration
// order.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();  // null: not creatable from the record
  // A function rather than a pointer to the base record; CObject's record has null here, which
  // stops IsDerivedFrom.
  const CRuntimeClass* (*m_pfnGetBaseClass)();

  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual void AssertValid() const {}
  BOOL IsKindOf(const CRuntimeClass* cls) const;

  static const CRuntimeClass classCObject;
  // DECLARE_DYNAMIC declares a GetThisClass in each class that hides this one, so RUNTIME_CLASS(X)
  // yields X's own record.
  static const CRuntimeClass* GetThisClass() { return &classCObject; }

 protected:
  // Protected, so a CObject is only ever made as the base of another class.
  CObject() = default;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                                          \
 public:                                                                     \
  static const CRuntimeClass class##class_name;                              \
  static const CRuntimeClass* GetThisClass() { return &class##class_name; } \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

// The class name is stringized: IMPLEMENT_DYNAMIC(CWnd, CCmdTarget) defines classCWnd as {"CWnd",
// sizeof(CWnd), 0xFFFF, nullptr, &CCmdTarget::GetThisClass}.
#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, pfnNew)                     \
  const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), schema, \
                                                       pfnNew, &base_class_name::GetThisClass}; \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return &class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

// Allocation uses nothrow new, so a failed allocation makes CreateObject answer null rather than
// throw.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                           \
  CObject* class_name::CreateObject() { return new (std::nothrow) class_name; } \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, &class_name::CreateObject)

// Debug checks report to standard error and let the program go on; they
// are not behaviour of the program.
void AfxAssertFailed(const char* expression, const char* file, int line);
void AfxAssertValidObject(const CObject* object, const char* file, int line);

#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#define ASSERT_VALID(p) ((void)0)
#define ASSERT_KINDOF(class_name, p) ((void)0)
#else
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailed(#f, __FILE__, __LINE__))
#define ASSERT_VALID(p) AfxAssertValidObject(p, __FILE__, __LINE__)
// A null pointer fails the check instead of being dereferenced.
#define ASSERT_KINDOF(class_name, p) ASSERT((p) && (p)->IsKindOf(RUNTIME_CLASS(class_name)))
#endif

// Allocation that answers null instead of throwing, as the debug allocator's
// callers expect to test for.
#include <new>
// Callers using this must test the result for null.
#define DEBUG_NEW new (std::nothrow)
