/*
 * Keeps the source's name; setting a name from itself changes nothing.
 */
#include "common/qd_reader.h"

void QdReader::setName(const std::string& name) {
    if (&name != &sourceName) sourceName = name;
}

const std::string& QdReader::getName() const {
    return sourceName;
}

QdReader::~QdReader() = default;
