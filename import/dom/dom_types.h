// The DOM interfaces the import holds, through releasing smart pointers.
#pragma once

#include "qdplatform/windows.h"
#include "qdplatform/comdef.h"

QD_SMARTPTR_TYPEDEF(IXMLDOMNode);
QD_SMARTPTR_TYPEDEF(IXMLDOMNodeList);
QD_SMARTPTR_TYPEDEF(IXMLDOMDocument);
QD_SMARTPTR_TYPEDEF(IXMLDOMElement);
QD_SMARTPTR_TYPEDEF(IXMLDOMText);
QD_SMARTPTR_TYPEDEF(IXMLDOMCharacterData);
QD_SMARTPTR_TYPEDEF(IXMLDOMParseError);
QD_SMARTPTR_TYPEDEF(IXMLDOMNamedNodeMap);
QD_SMARTPTR_TYPEDEF(IXMLDOMDocumentType);
QD_SMARTPTR_TYPEDEF(IXMLDOMProcessingInstruction);
