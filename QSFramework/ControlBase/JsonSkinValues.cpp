#include "QSFramework/ControlBase/JsonSkinValues.h"

namespace QS::JsonSkin {

void ThrowTypeError(int id, const std::string& text, const Json& where)
{
    throw nlohmann::json::type_error::create(id, text, &where);
}

const Json& Required(const Json& object, const char* key) { return object.at(key); }
const Json* Optional(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}
WString ReadString(const Json&) { throw std::logic_error("not read yet"); }
int32_t ReadInteger(const Json&) { throw std::logic_error("not read yet"); }
uint32_t ReadUnsigned(const Json&) { throw std::logic_error("not read yet"); }
float ReadReal(const Json&) { throw std::logic_error("not read yet"); }
bool ReadBool(const Json&) { throw std::logic_error("not read yet"); }
void ReadRealPair(const Json&, float&, float&) { throw std::logic_error("not read yet"); }
void ReadIntegerPair(const Json&, int32_t&, int32_t&) { throw std::logic_error("not read yet"); }
const Json& ExpectArray(const Json&) { throw std::logic_error("not read yet"); }
void ParseColor(const Json&, float (&)[4]) { throw std::logic_error("not read yet"); }
int32_t ReadColorizerType(const Json&) { throw std::logic_error("not read yet"); }
int32_t ReadResize(const Json&) { throw std::logic_error("not read yet"); }
int32_t ReadOverflow(const Json&) { throw std::logic_error("not read yet"); }
int32_t ReadCreateParamType(const Json&) { throw std::logic_error("not read yet"); }
bool ReadStorageIsExternal(const Json&) { throw std::logic_error("not read yet"); }
ColorizerRecord ReadColorizerFill(const Json&) { throw std::logic_error("not read yet"); }
LookTextRecord ReadLookText(const Json&) { throw std::logic_error("not read yet"); }
DockPlacement ReadDockPlacement(const Json&) { throw std::logic_error("not read yet"); }
DockPlacement ReadClientDockPlacement(const Json&) { throw std::logic_error("not read yet"); }

} // namespace QS::JsonSkin
