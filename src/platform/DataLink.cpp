/*
 * Holds the fixed identities of the two links and chooses between an installed factory and the
 * default one. canCreateDataLink goes through dataLinks(), so it probes whichever factory is in
 * use.
 */
#include "platform/DataLink.h"

namespace twrt {

DataLinkFactory& defaultDataLinkFactory();  // FileDataLink.cpp

namespace {
DataLinkFactory* installed = nullptr;

constexpr LinkIdentity kJVLink{"JVDTLab.JVLink", "TJVLink", "JV-Link", "SA302918/SD470359", "0200"};
constexpr LinkIdentity kNVLink{"NVDTLablib.NVLink", "TNVLink", "UmaConn", "SA580214/SD926048", "0203"};
}  // namespace

const LinkIdentity& linkIdentity(LinkKind kind) { return kind == LinkKind::JVLink ? kJVLink : kNVLink; }

std::string linkInitText(LinkKind kind, std::string_view version) {
  std::string text = linkIdentity(kind).softwareId;
  text += "/TURFWRIGHT/";
  text += version;
  return text;
}

DataLinkFactory& dataLinks() { return installed ? *installed : defaultDataLinkFactory(); }

void setDataLinks(DataLinkFactory* factory) { installed = factory; }

bool canCreateDataLink(LinkKind kind) {
  try {
    // A null link and an exception of any type both mean false, so callers need no try block.
    return dataLinks().create(kind) != nullptr;
  } catch (...) {
    return false;
  }
}

}  // namespace twrt
