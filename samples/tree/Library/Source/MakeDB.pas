unit MakeDB;

{ Make file of the database group. }

interface

uses
  KpDB, KpMySQL;

implementation

end.
