#pragma once
// A credential store that works, for the path the system keychain takes on
// machines that have one (test machines have no Secret Service).
#include "ProxyCredentials.h"
#include <QString>
#include <map>

namespace korvel::test {

class MemoryCredentialStore : public CredentialStore {
public:
    std::map<QString, QString> entries;
    Result read(const QString &key, QString *value) override
    {
        auto it = entries.find(key);
        if (it == entries.end())
            return Result::NotFound;
        *value = it->second;
        return Result::Ok;
    }
    Result write(const QString &key, const QString &value) override
    {
        entries[key] = value;
        return Result::Ok;
    }
    Result remove(const QString &key) override
    {
        return entries.erase(key) ? Result::Ok : Result::NotFound;
    }
};

} // namespace korvel::test
