#pragma once
// The back-end routes of extraction: one per family of the kind table. A route takes a job
// whose target and names are chosen and runs it through its back-end, attaching that
// back-end's events for the run only.
#include "kinds/KindTable.h"

namespace pellora {

class ExtractJob;

class ExtractRoute {
public:
    virtual ~ExtractRoute() = default;
    virtual void Extract(ExtractJob& job) const = 0;
};

class ZipRoute : public ExtractRoute {
public:
    void Extract(ExtractJob& job) const override;
};
class RarRoute : public ExtractRoute {
public:
    void Extract(ExtractJob& job) const override;
};
class AceRoute : public ExtractRoute {
public:
    void Extract(ExtractJob& job) const override;
};
class CabinetRoute : public ExtractRoute {
public:
    void Extract(ExtractJob& job) const override;
};
class CommonArchiverRoute : public ExtractRoute {
public:
    void Extract(ExtractJob& job) const override;
};
class ConsoleRoute : public ExtractRoute {
public:
    void Extract(ExtractJob& job) const override;
};
class OwnFormatRoute : public ExtractRoute {
public:
    void Extract(ExtractJob& job) const override;
};

// The route of a family; null for a kind that holds nothing to extract. `dosBox`: the ACE
// console is asked for instead of its library.
const ExtractRoute* RouteOfFamily(KindFamily family, bool dosBox);

}  // namespace pellora
