// COM for the calling thread for one scope, as a host has it before it makes DOM documents.
#pragma once

#include "qdplatform/windows.h"

class ComApartment {
  public:
    ComApartment() : hr_(CoInitialize(nullptr)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    HRESULT hr_;
};
