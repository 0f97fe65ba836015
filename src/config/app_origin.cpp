#include "config/app_origin.h"

namespace kestrova {

std::string start_url_for_entry(std::string_view entry_document)
{
    std::string url { APP_ORIGIN };
    if (entry_document == "index.html")
        return url + "/";
    if (!entry_document.starts_with('/'))
        url += '/';
    return url.append(entry_document);
}

} // namespace kestrova
