#pragma once

// The program's name, version and the maker's contacts shown in the about box and the help menu.
namespace AppInfo {
inline const char* const kTitle = "Учет ТРЛ";
inline const char* const kVersionedTitle = "Учет ТРЛ v18.04.03";
inline const char* const kWebSite = "https://www.example.com/";
inline const char* const kContacts = "Группа компаний \"Ралвен\"\n"
                                     "Вопросы по работе программы направляйте в службу поддержки\n"
                                     "через сайт https://www.example.com/";
} // namespace AppInfo
